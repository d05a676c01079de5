// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Kavro instrument driver ABI, interface 2.
 *
 * The station is five module libraries: SAMPL (analog input), VOUT (analog
 * output), POSTA (potentiostat), CLOKK (timer) and HERZA (frequency meter).
 * Each is a shared library named lib<MODULE>.so that exports one C entry
 * point, kavro_operation(), which returns the operation bound to an ordinal
 * (or NULL when the library has no such ordinal). The program casts the
 * pointer to the signature given below for that ordinal.
 *
 * Types: byte = uint8_t, word = uint16_t, real = double. Every real is in
 * volts, amperes, seconds or hertz; the one exception, CLOKK_WAIT's length
 * in milliseconds, says so where it is listed. Text arguments are copied by
 * the callee at once; text results stay valid until the next call into the
 * same library and are copied by the caller at once. Booleans come back as
 * a byte, nonzero meaning true.
 *
 * Every operation is listed once below, in the list of its module:
 *   X(ordinal name, ordinal, operation, result, (arguments))
 * with what it does and its units beside it. From these lists come the
 * ordinals (enum), a pointer type for each operation (<ordinal name>_fn),
 * the modules' exports and the program's binding. An operation of a
 * *_OPTIONAL list may be missing from a library (the program then does
 * without what it adds); a missing operation of any other list stops the
 * program's start, naming it.
 *
 * Interface 1 was this interface without the two operations of
 * KAVRO_STATION_OPERATIONS; a library that lacks them speaks interface 1,
 * and the program refuses the station, saying which interface it speaks.
 */
#ifndef KAVRO_DRIVER_H
#define KAVRO_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*kavro_op)(void);

/* The one export of every module library. */
typedef kavro_op (*kavro_operation_fn)(uint16_t ordinal);
#define KAVRO_ENTRY_NAME "kavro_operation"

/* The interface this header describes: what KAVRO_INTERFACE_VERSION answers. */
#define KAVRO_INTERFACE 2

/* In every one of the five libraries. */
#define KAVRO_STATION_OPERATIONS(X)                                                       \
  /* the interface the library speaks: KAVRO_INTERFACE */                                \
  X(KAVRO_INTERFACE_VERSION, 240, InterfaceVersion, uint16_t, (void))                     \
  /* the station's name ("sim", "openhw"), the same in all five libraries */             \
  X(KAVRO_STATION_NAME, 241, StationName, const char*, (void))

/* Ordinals 1 to 4 mean the same in SAMPL, VOUT, POSTA and HERZA; CLOKK has
 * only 1 and 2 (its channels carry the holders). */
#define KAVRO_COMMON_OPERATIONS(X)                                                        \
  /* nonzero when the module is present and usable */                                    \
  X(KAVRO_IS_READY, 1, IsReady, uint8_t, (void))                                          \
  /* a short identification; "not connected" for a module the station lacks */           \
  X(KAVRO_IDENTIFY, 2, Identify, const char*, (void))                                     \
  /* records the holder's name; the empty text releases the module */                    \
  X(KAVRO_SET_USER, 3, SetUser, void, (const char* name))                                 \
  /* the holder's name, empty when the module is free */                                 \
  X(KAVRO_GET_USER, 4, GetUser, const char*, (void))

/* SAMPL, analog input: the potentiostat's current signal. */
#define KAVRO_SAMPL_OPERATIONS(X)                                                         \
  X(SAMPL_FIRST_INPUT, 5, FirstInput, uint8_t, (void))                                    \
  X(SAMPL_LAST_INPUT, 6, LastInput, uint8_t, (void))                                      \
  X(SAMPL_INPUT_NAME, 7, InputName, const char*, (uint8_t input))                         \
  /* later conversions read that input; the program passes level 2.0 */                  \
  X(SAMPL_SELECT_INPUT, 16, SelectInput, void, (uint8_t input, double level))             \
  X(SAMPL_PREPARE_INPUT, 19, PrepareInput, void, (void))                                  \
  X(SAMPL_START_CONVERSION, 30, StartConversion, void, (void))                            \
  /* the conversion started last as a 16-bit code */                                     \
  X(SAMPL_READ_RAW, 26, ReadRaw, uint16_t, (void))                                        \
  /* the conversion started last, volts */                                               \
  X(SAMPL_READ_VOLTS, 27, ReadVolts, double, (void))                                      \
  /* volts of a code, which may be a fractional mean of codes */                         \
  X(SAMPL_RAW_TO_VOLTS, 29, RawToVolts, double, (double raw))

#define KAVRO_SAMPL_OPTIONAL(X)                                                           \
  /* seconds one conversion takes after StartConversion has returned: a run             \
   * starts conversions no faster. 0, or without it: the time passes within             \
   * the call, and each conversion is started as soon as the last is read. */           \
  X(SAMPL_CONVERSION_TIME, 211, ConversionTime, double, (void))

/* VOUT, analog output: the potential the potentiostat applies. */
#define KAVRO_VOUT_OPERATIONS(X)                                                          \
  /* a range covering that magnitude, volts */                                           \
  X(VOUT_SELECT_RANGE_FOR, 6, SelectRangeFor, void, (double volts))                       \
  X(VOUT_SELECT_RANGE, 7, SelectRange, void, (uint8_t range))                             \
  /* the range in use, 0 to 7 */                                                         \
  X(VOUT_CURRENT_RANGE, 8, CurrentRange, uint8_t, (void))                                 \
  /* drives the output to that value, volts */                                           \
  X(VOUT_SET_OUTPUT, 9, SetOutput, void, (double volts))                                  \
  X(VOUT_FIRST_RANGE, 19, FirstRange, uint8_t, (void))                                    \
  X(VOUT_LAST_RANGE, 20, LastRange, uint8_t, (void))                                      \
  X(VOUT_RANGE_NAME, 21, RangeName, const char*, (uint8_t range))                         \
  /* the range's full-scale output, volts */                                             \
  X(VOUT_RANGE_FULL_SCALE, 22, RangeFullScale, double, (uint8_t range))

#define KAVRO_VOUT_OPTIONAL(X)                                                            \
  /* a simulated station's voltmeter at the cell leads: the potential really            \
   * applied, volts. A real station has a real voltmeter and lacks it. */               \
  X(VOUT_CELL_POTENTIAL, 210, CellPotential, double, (void))                              \
  /* the output the last SetOutput applied, volts, as the instrument reports            \
   * it (its converter's step below what was asked): a point's potential */             \
  X(VOUT_APPLIED_OUTPUT, 214, AppliedOutput, double, (void))

/* POSTA, potentiostat. */
#define KAVRO_POSTA_OPERATIONS(X)                                                         \
  /* nonzero when a cell of that many electrodes (2, 3, 4) can be connected */          \
  X(POSTA_SUPPORTS_ELECTRODES, 6, SupportsElectrodes, uint8_t, (uint8_t count))           \
  X(POSTA_SET_ELECTRODES, 7, SetElectrodes, void, (uint8_t count))                        \
  /* called after CellOff and before CellOn */                                           \
  X(POSTA_CELL_PREPARE, 9, CellPrepare, void, (void))                                     \
  X(POSTA_CELL_ON, 15, CellOn, void, (void))                                              \
  X(POSTA_CELL_OFF, 27, CellOff, void, (void))                                            \
  /* a current range suited to that current, amperes */                                  \
  X(POSTA_SELECT_CURRENT_RANGE_FOR, 23, SelectCurrentRangeFor, void, (double amperes))    \
  X(POSTA_SELECT_CURRENT_RANGE, 24, SelectCurrentRange, void, (uint8_t range))            \
  /* the current range in use, 0 to 7 */                                                 \
  X(POSTA_CURRENT_RANGE, 25, CurrentRange, uint8_t, (void))                               \
  /* amperes one volt at the analog input means in the range in use */                   \
  X(POSTA_AMPERES_PER_VOLT, 26, AmperesPerVolt, double, (void))                           \
  X(POSTA_FIRST_CURRENT_RANGE, 32, FirstCurrentRange, uint8_t, (void))                    \
  X(POSTA_LAST_CURRENT_RANGE, 33, LastCurrentRange, uint8_t, (void))                      \
  X(POSTA_CURRENT_RANGE_NAME, 34, CurrentRangeName, const char*, (uint8_t range))         \
  /* the range's full-scale current, amperes */                                          \
  X(POSTA_CURRENT_RANGE_FULL_SCALE, 35, CurrentRangeFullScale, double, (uint8_t range))   \
  /* the highest potential the potentiostat handles, volts */                            \
  X(POSTA_POTENTIAL_LIMIT, 36, PotentialLimit, double, (void))

#define KAVRO_POSTA_OPTIONAL(X)                                                           \
  /* the station-wide lock around a holder check and the claim that follows,            \
   * across programs; calls nest, the lock is free after the matching Unlock */         \
  X(KAVRO_LOCK, 200, Lock, void, (void))                                                  \
  X(KAVRO_UNLOCK, 201, Unlock, void, (void))                                              \
  /* reads the station's settings file at path (the empty text: built-in                \
   * settings); the empty text on success, else a message naming the file              \
   * and the fault, the settings then unchanged */                                      \
  X(KAVRO_CONFIGURE, 202, Configure, const char*, (const char* path))                     \
  /* the holders left by programs that ended without releasing, a line each,            \
   * "MODULE holder (process PID)" (MODULE: SAMPL, VOUT, POSTA, HERZA or                \
   * CLOKK1..CLOKK4), empty when none; with release nonzero also cleared,               \
   * atomically with the check. Lacking where the driver cannot tell. */                \
  X(KAVRO_STALE_HOLDERS, 203, StaleHolders, const char*, (uint8_t release))               \
  /* why the modules report not ready when the reason lies with the station's           \
   * own set-up, naming what is wrong; the empty text when there is none */             \
  X(KAVRO_STATION_PROBLEM, 204, StationProblem, const char*, (void))                      \
  /* why the station cannot measure, naming the device and its port (not               \
   * ready, or lost while held); empty when nothing is wrong. Polled once a             \
   * step: a run then ends as Escape held to its end would. */                          \
  X(KAVRO_FAULT, 205, Fault, const char*, (void))                                         \
  /* seconds one exchange with the instrument takes, as measured when it was            \
   * found (0 before); SetOutput and each StartConversion are one each, so a            \
   * step shorter than two of them cannot keep time */                                  \
  X(POSTA_EXCHANGE_TIME, 215, ExchangeTime, double, (void))                               \
  /* the station as the window's title and the reports name it ("simulated              \
   * station", "USB potentiostat 10V_microAmpV0.2") */                                  \
  X(POSTA_DISPLAY_NAME, 216, DisplayName, const char*, (void))                            \
  /* A sweep timed by the instrument's own clock: planned from the method             \
   * (output volts, the calibration applied; V/s; seconds a step and of the             \
   * rest at the begin potential before it) without asking the device, then            \
   * started, its samples taken as they stream in, and stopped. PlanSweep               \
   * answers the seconds between the samples the instrument takes (its whole            \
   * milliseconds); 0 when the method does not fit its tests and the host               \
   * steps it; -1 when the station's settings ask for device timing and the             \
   * method does not fit: the run is refused. SweepNote says what was planned           \
   * and why, for the run's first line. */                                              \
  X(POSTA_PLAN_SWEEP, 219, PlanSweep, double,                                             \
    (double begin, double max, double min, double end, uint8_t cycles, double speed,      \
     double stepSeconds, double restSeconds))                                             \
  X(POSTA_SWEEP_NOTE, 220, SweepNote, const char*, (void))                                \
  /* loads the sweep planned last with the cell on at its begin potential and           \
   * starts it; nonzero once it runs, else Fault names why */                            \
  X(POSTA_START_SWEEP, 221, StartSweep, uint8_t, (void))                                  \
  /* takes the next sample, waiting at most `seconds` for it: 1 one was taken           \
   * (its values in 223..226), 0 none came meanwhile, 2 the sweep has ended             \
   * and every sample was taken, 3 the device was given up (Fault says why) */          \
  X(POSTA_NEXT_SAMPLE, 222, NextSample, uint8_t, (double seconds))                        \
  /* of the sample taken last: seconds from the sweep's first point on the              \
   * instrument's clock, the output it applied (V), the current (A) and the             \
   * method's cycle it belongs to (1..) */                                              \
  X(POSTA_SAMPLE_TIME, 223, SampleTime, double, (void))                                   \
  X(POSTA_SAMPLE_POTENTIAL, 224, SamplePotential, double, (void))                         \
  X(POSTA_SAMPLE_CURRENT, 225, SampleCurrent, double, (void))                             \
  X(POSTA_SAMPLE_CYCLE, 226, SampleCycle, uint8_t, (void))                                \
  /* ends a running sweep at once; the samples that came before are still               \
   * taken by NextSample */                                                              \
  X(POSTA_STOP_SWEEP, 227, StopSweep, void, (void))                                       \
  /* the station's devices looked for on the host's serial ports: one JSON             \
   * object a line for each port (port, link, usb, board, device, found,                \
   * variant, hardware, firmware, deviceId, serialNumber, problem), `device`            \
   * being the key of the station's settings file that takes the port; or              \
   * one object {"error": TEXT} when the ports cannot be listed. A probe                \
   * takes no port another program has and leaves a potentiostat at 0 V.               \
   * Lacking where the station has no devices to look for. */                          \
  X(POSTA_DETECT_DEVICES, 230, DetectDevices, const char*, (void))

/* CLOKK, timer: channels 1..4, and of the common operations 1 and 2. */
#define KAVRO_CLOKK_OPERATIONS(X)                                                         \
  /* returns after a pause of `milliseconds` (not seconds: the program passes           \
   * 100, 10 and 5, and waits 1 at a time for the frequency meter) */                   \
  X(CLOKK_WAIT, 4, Wait, void, (double milliseconds))                                     \
  /* a free channel, 0 when none is free */                                              \
  X(CLOKK_ALLOC_CHANNEL, 5, AllocChannel, uint8_t, (void))                                \
  /* the channel's holder; the empty text gives it back */                               \
  X(CLOKK_SET_CHANNEL_USER, 6, SetChannelUser, void, (uint8_t channel, const char* name)) \
  /* how long the run on the channel is meant to last, seconds */                        \
  X(CLOKK_SET_DURATION, 8, SetDuration, void, (uint8_t channel, double seconds))          \
  X(CLOKK_RESET_CHANNEL, 16, ResetChannel, void, (uint8_t channel))                       \
  /* from here on Elapsed counts from zero */                                            \
  X(CLOKK_START_CHANNEL, 14, StartChannel, void, (uint8_t channel))                       \
  /* seconds since StartChannel, increasing; 0 for a channel not started */              \
  X(CLOKK_ELAPSED, 13, Elapsed, double, (uint8_t channel))

#define KAVRO_CLOKK_OPTIONAL(X)                                                           \
  /* sleeps, never spinning, until the channel's Elapsed reaches `seconds`;             \
   * at once when it has or the channel is not running. 0, at once, when the            \
   * clock cannot be slept on (a virtual clock), nonzero otherwise. Without             \
   * it, or at 0, a run spins through every step. */                                    \
  X(CLOKK_WAIT_UNTIL, 212, WaitUntil, uint8_t, (uint8_t channel, double seconds))

/* HERZA, frequency meter. */
#define KAVRO_HERZA_OPERATIONS(X)                                                         \
  X(HERZA_FIRST_INPUT, 5, FirstInput, uint8_t, (void))                                    \
  X(HERZA_LAST_INPUT, 6, LastInput, uint8_t, (void))                                      \
  X(HERZA_FIRST_RANGE, 8, FirstRange, uint8_t, (void))                                    \
  X(HERZA_LAST_RANGE, 9, LastRange, uint8_t, (void))                                      \
  X(HERZA_SELECT_INPUT, 11, SelectInput, void, (uint8_t input))                           \
  X(HERZA_SELECT_RANGE, 13, SelectRange, void, (uint8_t range))                           \
  /* starts one measurement and returns at once */                                       \
  X(HERZA_START_MEASUREMENT, 20, StartMeasurement, void, (void))                          \
  /* 1 once the measurement started last has completed */                                \
  X(HERZA_IS_DONE, 19, IsDone, uint8_t, (void))                                           \
  /* the completed measurement, hertz */                                                 \
  X(HERZA_FREQUENCY, 21, Frequency, double, (void))

#define KAVRO_HERZA_OPTIONAL(X)                                                           \
  /* seconds one measurement takes in that range: a run waits about that long          \
   * at most for the first reading (without it, 2 s) */                                  \
  X(HERZA_GATE_TIME, 213, GateTime, double, (uint8_t range))                              \
  /* the crystal's nominal frequency, hertz, for a meter that must know it to           \
   * read its count (a counter that aliases crystals above half its clock) */           \
  X(HERZA_SET_NOMINAL_FREQUENCY, 217, SetNominalFrequency, void, (double hertz))          \
  /* the temperature sent with the latest reading, degrees Celsius; NaN before */       \
  X(HERZA_TEMPERATURE, 218, Temperature, double, (void))

/* The ordinals. */
#define KAVRO_ORDINAL_(id, ordinal, name, result, args) id = ordinal,
enum { KAVRO_STATION_OPERATIONS(KAVRO_ORDINAL_) KAVRO_COMMON_OPERATIONS(KAVRO_ORDINAL_) };
enum { KAVRO_SAMPL_OPERATIONS(KAVRO_ORDINAL_) KAVRO_SAMPL_OPTIONAL(KAVRO_ORDINAL_) };
enum { KAVRO_VOUT_OPERATIONS(KAVRO_ORDINAL_) KAVRO_VOUT_OPTIONAL(KAVRO_ORDINAL_) };
enum { KAVRO_POSTA_OPERATIONS(KAVRO_ORDINAL_) KAVRO_POSTA_OPTIONAL(KAVRO_ORDINAL_) };
enum { KAVRO_CLOKK_OPERATIONS(KAVRO_ORDINAL_) KAVRO_CLOKK_OPTIONAL(KAVRO_ORDINAL_) };
enum { KAVRO_HERZA_OPERATIONS(KAVRO_ORDINAL_) KAVRO_HERZA_OPTIONAL(KAVRO_ORDINAL_) };
#undef KAVRO_ORDINAL_

/* The pointer type of every operation: KAVRO_IS_READY_fn, SAMPL_READ_RAW_fn, ... */
#define KAVRO_POINTER_TYPE_(id, ordinal, name, result, args) typedef result(*id##_fn) args;
KAVRO_STATION_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_COMMON_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_SAMPL_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_SAMPL_OPTIONAL(KAVRO_POINTER_TYPE_)
KAVRO_VOUT_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_VOUT_OPTIONAL(KAVRO_POINTER_TYPE_)
KAVRO_POSTA_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_POSTA_OPTIONAL(KAVRO_POINTER_TYPE_)
KAVRO_CLOKK_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_CLOKK_OPTIONAL(KAVRO_POINTER_TYPE_)
KAVRO_HERZA_OPERATIONS(KAVRO_POINTER_TYPE_)
KAVRO_HERZA_OPTIONAL(KAVRO_POINTER_TYPE_)
#undef KAVRO_POINTER_TYPE_

#ifdef __cplusplus
}
#endif

#endif
