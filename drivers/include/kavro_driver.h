// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Kavro instrument driver ABI.
 *
 * The station is five module libraries: SAMPL (analog input), VOUT (analog
 * output), POSTA (potentiostat), CLOKK (timer) and HERZA (frequency meter).
 * Each is a shared library named lib<MODULE>.so that exports one C entry
 * point, kavro_operation(), which returns the operation bound to an ordinal
 * (or NULL when the library has no such ordinal). The program casts the
 * pointer to the signature given below for that ordinal.
 *
 * Types: byte = uint8_t, word = uint16_t, real = double (volts, amperes,
 * seconds, hertz unless stated). Text arguments are copied by the callee at
 * once; text results stay valid until the next call into the same library
 * and are copied by the caller at once. Booleans come back as a byte,
 * nonzero meaning true.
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

/* Ordinals common to SAMPL, VOUT, POSTA and HERZA (CLOKK has 1 and 2). */
enum {
  KAVRO_IS_READY = 1,   /* uint8_t (void) */
  KAVRO_IDENTIFY = 2,   /* const char* (void) */
  KAVRO_SET_USER = 3,   /* void (const char* name) */
  KAVRO_GET_USER = 4    /* const char* (void) */
};

/* SAMPL, analog input. */
enum {
  SAMPL_FIRST_INPUT = 5,       /* uint8_t (void) */
  SAMPL_LAST_INPUT = 6,        /* uint8_t (void) */
  SAMPL_INPUT_NAME = 7,        /* const char* (uint8_t input) */
  SAMPL_SELECT_INPUT = 16,     /* void (uint8_t input, double level) */
  SAMPL_PREPARE_INPUT = 19,    /* void (void) */
  SAMPL_START_CONVERSION = 30, /* void (void) */
  SAMPL_READ_RAW = 26,         /* uint16_t (void) */
  SAMPL_READ_VOLTS = 27,       /* double (void) */
  SAMPL_RAW_TO_VOLTS = 29      /* double (double raw) */
};

/* VOUT, analog output. */
enum {
  VOUT_SELECT_RANGE_FOR = 6,   /* void (double volts) */
  VOUT_SELECT_RANGE = 7,       /* void (uint8_t range) */
  VOUT_CURRENT_RANGE = 8,      /* uint8_t (void) */
  VOUT_SET_OUTPUT = 9,         /* void (double volts) */
  VOUT_FIRST_RANGE = 19,       /* uint8_t (void) */
  VOUT_LAST_RANGE = 20,        /* uint8_t (void) */
  VOUT_RANGE_NAME = 21,        /* const char* (uint8_t range) */
  VOUT_RANGE_FULL_SCALE = 22   /* double (uint8_t range) */
};

/* POSTA, potentiostat. */
enum {
  POSTA_SUPPORTS_ELECTRODES = 6,        /* uint8_t (uint8_t count) */
  POSTA_SET_ELECTRODES = 7,             /* void (uint8_t count) */
  POSTA_CELL_PREPARE = 9,               /* void (void) */
  POSTA_CELL_ON = 15,                   /* void (void) */
  POSTA_CELL_OFF = 27,                  /* void (void) */
  POSTA_SELECT_CURRENT_RANGE_FOR = 23,  /* void (double amperes) */
  POSTA_SELECT_CURRENT_RANGE = 24,      /* void (uint8_t range) */
  POSTA_CURRENT_RANGE = 25,             /* uint8_t (void) */
  POSTA_AMPERES_PER_VOLT = 26,          /* double (void) */
  POSTA_FIRST_CURRENT_RANGE = 32,       /* uint8_t (void) */
  POSTA_LAST_CURRENT_RANGE = 33,        /* uint8_t (void) */
  POSTA_CURRENT_RANGE_NAME = 34,        /* const char* (uint8_t range) */
  POSTA_CURRENT_RANGE_FULL_SCALE = 35,  /* double (uint8_t range) */
  POSTA_POTENTIAL_LIMIT = 36            /* double (void) */
};

/* CLOKK, timer. */
enum {
  CLOKK_WAIT = 4,              /* void (double length) */
  CLOKK_ALLOC_CHANNEL = 5,     /* uint8_t (void), 0 when none is free */
  CLOKK_SET_CHANNEL_USER = 6,  /* void (uint8_t channel, const char* name) */
  CLOKK_SET_DURATION = 8,      /* void (uint8_t channel, double seconds) */
  CLOKK_RESET_CHANNEL = 16,    /* void (uint8_t channel) */
  CLOKK_START_CHANNEL = 14,    /* void (uint8_t channel) */
  CLOKK_ELAPSED = 13           /* double (uint8_t channel) */
};

/* HERZA, frequency meter. */
enum {
  HERZA_FIRST_INPUT = 5,        /* uint8_t (void) */
  HERZA_LAST_INPUT = 6,         /* uint8_t (void) */
  HERZA_FIRST_RANGE = 8,        /* uint8_t (void) */
  HERZA_LAST_RANGE = 9,         /* uint8_t (void) */
  HERZA_SELECT_INPUT = 11,      /* void (uint8_t input) */
  HERZA_SELECT_RANGE = 13,      /* void (uint8_t range) */
  HERZA_START_MEASUREMENT = 20, /* void (void) */
  HERZA_IS_DONE = 19,           /* uint8_t (void), 1 when completed */
  HERZA_FREQUENCY = 21          /* double (void) */
};

/*
 * Optional extensions, ordinals 200 and up. A driver that lacks them still
 * serves the program; the program only loses what they add.
 *
 * KAVRO_LOCK / KAVRO_UNLOCK (POSTA): hold the station-wide lock so that a
 * holder check and the claim that follows are atomic across programs.
 * Lock calls nest; the lock is free again after the matching Unlock.
 *
 * KAVRO_CONFIGURE (POSTA): read the station's settings file at path (the
 * empty text: built-in settings). Returns the empty text on success, else
 * a message naming the file and the fault; the settings are then unchanged.
 *
 * KAVRO_STALE_HOLDERS (POSTA): the holders left by programs that ended
 * without releasing (killed, crashed), one line each, "MODULE holder
 * (process PID)", MODULE being SAMPL, VOUT, POSTA, HERZA or CLOKK1..CLOKK4;
 * the empty text when there are none. With release nonzero they are also
 * cleared, atomically with the check. A driver that cannot tell whether a
 * holder's process still runs lacks it.
 *
 * KAVRO_STATION_PROBLEM (POSTA): why the modules report not ready when the
 * reason lies with the station's own set-up (a simulated station whose
 * holder file cannot be trusted), as a message naming what is wrong; the
 * empty text when there is no such reason.
 *
 * KAVRO_FAULT (POSTA): why the station cannot measure, naming the device
 * and its port: the reason it is not ready ("potentiostat on /dev/ttyACM0:
 * no device"), or a device lost while held; the empty text when nothing
 * is wrong. A program polls it once per step of a run and ends the run
 * as Escape held to the end would when it is not empty.
 *
 * VOUT_CELL_POTENTIAL (VOUT): a simulated station's voltmeter at the cell
 * leads, the potential really applied, in volts. A real station has a
 * real voltmeter and no such operation.
 *
 * SAMPL_CONVERSION_TIME (SAMPL): seconds one conversion takes after
 * StartConversion has returned; a run starts conversions no faster. 0, or
 * without it: the conversion's time passes within the call, and every
 * conversion is started as soon as the one before is read.
 *
 * CLOKK_WAIT_UNTIL (CLOKK): sleeps until the channel's Elapsed reaches
 * seconds, never spinning; returns at once when it has, or when the
 * channel is not running. Returns 0, at once, when the clock cannot be
 * slept on (a virtual clock), nonzero otherwise. Without it, or at 0, a
 * run spins through every step.
 *
 * HERZA_GATE_TIME (HERZA): seconds one measurement takes in that range. A
 * run waits at most about that long for the first reading; without it, 2 s.
 */
enum {
  KAVRO_LOCK = 200,      /* void (void) */
  KAVRO_UNLOCK = 201,    /* void (void) */
  KAVRO_CONFIGURE = 202,  /* const char* (const char* path) */
  KAVRO_STALE_HOLDERS = 203,  /* const char* (uint8_t release) */
  KAVRO_STATION_PROBLEM = 204,  /* const char* (void) */
  KAVRO_FAULT = 205,     /* const char* (void) */
  VOUT_CELL_POTENTIAL = 210,  /* double (void) */
  SAMPL_CONVERSION_TIME = 211,  /* double (void), seconds */
  CLOKK_WAIT_UNTIL = 212,  /* uint8_t (uint8_t channel, double seconds) */
  HERZA_GATE_TIME = 213    /* double (uint8_t range), seconds */
};

#ifdef __cplusplus
}
#endif

#endif
