// SPDX-License-Identifier: GPL-3.0-or-later
// A driver library for tests of binding by ordinal. Every operation gives
// an answer made from its own ordinal and arguments, so that an operation
// bound to the wrong ordinal, or called with arguments in the wrong order,
// shows in the result:
//   byte (void)         -> the ordinal (IsReady: 1, true)
//   byte (byte a)       -> ordinal + a
//   word (void)         -> 1000 + ordinal
//   real (void)         -> ordinal + 0.25
//   real (byte a)       -> ordinal + a / 100
//   real (real x)       -> 2 x + ordinal
//   text (void)         -> "<MODULE> <ordinal>"; Identify "TEST <MODULE>";
//                          GetUser the last text given to SetUser
//   text (byte a)       -> "<MODULE> <ordinal>:<a>"
// Operations without a result record "<ordinal>(<arguments>)" as the last
// call, which the extra ordinal 250 (text (void)) returns.
//
// Built once per module with KAVRO_TEST_MODULE = 0..4 (SAMPL, VOUT,
// POSTA, CLOKK, HERZA); KAVRO_TEST_OMIT = n leaves ordinal n out,
// KAVRO_TEST_NO_ENTRY builds a library without the entry point,
// KAVRO_TEST_INTERFACE_1 one of interface 1 (no version, no station name)
// and KAVRO_TEST_STATION the name of the station (else "test").
#include <cstdio>
#include <string>

#include "kavro_driver.h"

#define KAVRO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kNames[] = {"SAMPL", "VOUT", "POSTA", "CLOKK", "HERZA"};
constexpr const char* kModule = kNames[KAVRO_TEST_MODULE];
constexpr uint16_t kLastCallOrdinal = 250;

std::string lastCall;
std::string user;
std::string text;

std::string Real(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

template <int N> uint8_t B0() { return uint8_t(N); }
template <int N> uint8_t BB(uint8_t a) { return uint8_t(N + a); }
template <int N> uint16_t W0() { return uint16_t(1000 + N); }
template <int N> double D0() { return N + 0.25; }
template <int N> double DB(uint8_t a) { return N + a / 100.0; }
template <int N> double DD(double x) { return 2 * x + N; }
template <int N> const char* T0() {
  text = std::string(kModule) + " " + std::to_string(N);
  return text.c_str();
}
template <int N> const char* TB(uint8_t a) {
  text = std::string(kModule) + " " + std::to_string(N) + ":" + std::to_string(a);
  return text.c_str();
}
template <int N> void V0() { lastCall = std::to_string(N) + "()"; }
template <int N> void VB(uint8_t a) { lastCall = std::to_string(N) + "(" + std::to_string(a) + ")"; }
template <int N> void VD(double x) { lastCall = std::to_string(N) + "(" + Real(x) + ")"; }
template <int N> void VBD(uint8_t a, double x) {
  lastCall = std::to_string(N) + "(" + std::to_string(a) + "," + Real(x) + ")";
}
template <int N> void VBT(uint8_t a, const char* s) {
  lastCall = std::to_string(N) + "(" + std::to_string(a) + "," + (s ? s : "") + ")";
}

const char* Identify() {
  text = std::string("TEST ") + kModule;
  return text.c_str();
}
void SetUser(const char* name) { user = name ? name : ""; }
const char* GetUser() { return user.c_str(); }
const char* LastCall() { return lastCall.c_str(); }
#ifndef KAVRO_TEST_STATION
#define KAVRO_TEST_STATION "test"
#endif
// A driver of interface 1 had neither operation.
#ifndef KAVRO_TEST_INTERFACE_1
uint16_t InterfaceVersion() { return KAVRO_INTERFACE; }
const char* StationName() { return KAVRO_TEST_STATION; }
#endif

template <typename F>
kavro_op Op(F* f) {
  return reinterpret_cast<kavro_op>(f);
}

kavro_op Lookup(uint16_t ordinal) {
  if (ordinal == KAVRO_IS_READY) return Op(B0<1>);
  if (ordinal == KAVRO_IDENTIFY) return Op(Identify);
  if (ordinal == kLastCallOrdinal) return Op(LastCall);
#ifndef KAVRO_TEST_INTERFACE_1
  if (ordinal == KAVRO_INTERFACE_VERSION) return Op(InterfaceVersion);
  if (ordinal == KAVRO_STATION_NAME) return Op(StationName);
#endif
  if (KAVRO_TEST_MODULE != 3) {  // CLOKK has no holder text
    if (ordinal == KAVRO_SET_USER) return Op(SetUser);
    if (ordinal == KAVRO_GET_USER) return Op(GetUser);
  }
#if KAVRO_TEST_MODULE == 0
  switch (ordinal) {
    case SAMPL_FIRST_INPUT: return Op(B0<SAMPL_FIRST_INPUT>);
    case SAMPL_LAST_INPUT: return Op(B0<SAMPL_LAST_INPUT>);
    case SAMPL_INPUT_NAME: return Op(TB<SAMPL_INPUT_NAME>);
    case SAMPL_SELECT_INPUT: return Op(VBD<SAMPL_SELECT_INPUT>);
    case SAMPL_PREPARE_INPUT: return Op(V0<SAMPL_PREPARE_INPUT>);
    case SAMPL_START_CONVERSION: return Op(V0<SAMPL_START_CONVERSION>);
    case SAMPL_READ_RAW: return Op(W0<SAMPL_READ_RAW>);
    case SAMPL_READ_VOLTS: return Op(D0<SAMPL_READ_VOLTS>);
    case SAMPL_RAW_TO_VOLTS: return Op(DD<SAMPL_RAW_TO_VOLTS>);
  }
#elif KAVRO_TEST_MODULE == 1
  switch (ordinal) {
    case VOUT_SELECT_RANGE_FOR: return Op(VD<VOUT_SELECT_RANGE_FOR>);
    case VOUT_SELECT_RANGE: return Op(VB<VOUT_SELECT_RANGE>);
    case VOUT_CURRENT_RANGE: return Op(B0<VOUT_CURRENT_RANGE>);
    case VOUT_SET_OUTPUT: return Op(VD<VOUT_SET_OUTPUT>);
    case VOUT_FIRST_RANGE: return Op(B0<VOUT_FIRST_RANGE>);
    case VOUT_LAST_RANGE: return Op(B0<VOUT_LAST_RANGE>);
    case VOUT_RANGE_NAME: return Op(TB<VOUT_RANGE_NAME>);
    case VOUT_RANGE_FULL_SCALE: return Op(DB<VOUT_RANGE_FULL_SCALE>);
  }
#elif KAVRO_TEST_MODULE == 2
  switch (ordinal) {
    case POSTA_SUPPORTS_ELECTRODES: return Op(BB<POSTA_SUPPORTS_ELECTRODES>);
    case POSTA_SET_ELECTRODES: return Op(VB<POSTA_SET_ELECTRODES>);
    case POSTA_CELL_PREPARE: return Op(V0<POSTA_CELL_PREPARE>);
    case POSTA_CELL_ON: return Op(V0<POSTA_CELL_ON>);
    case POSTA_CELL_OFF: return Op(V0<POSTA_CELL_OFF>);
    case POSTA_SELECT_CURRENT_RANGE_FOR: return Op(VD<POSTA_SELECT_CURRENT_RANGE_FOR>);
    case POSTA_SELECT_CURRENT_RANGE: return Op(VB<POSTA_SELECT_CURRENT_RANGE>);
    case POSTA_CURRENT_RANGE: return Op(B0<POSTA_CURRENT_RANGE>);
    case POSTA_AMPERES_PER_VOLT: return Op(D0<POSTA_AMPERES_PER_VOLT>);
    case POSTA_FIRST_CURRENT_RANGE: return Op(B0<POSTA_FIRST_CURRENT_RANGE>);
    case POSTA_LAST_CURRENT_RANGE: return Op(B0<POSTA_LAST_CURRENT_RANGE>);
    case POSTA_CURRENT_RANGE_NAME: return Op(TB<POSTA_CURRENT_RANGE_NAME>);
    case POSTA_CURRENT_RANGE_FULL_SCALE: return Op(DB<POSTA_CURRENT_RANGE_FULL_SCALE>);
    case POSTA_POTENTIAL_LIMIT: return Op(D0<POSTA_POTENTIAL_LIMIT>);
    case KAVRO_LOCK: return Op(V0<KAVRO_LOCK>);
    case KAVRO_UNLOCK: return Op(V0<KAVRO_UNLOCK>);
  }
#elif KAVRO_TEST_MODULE == 3
  switch (ordinal) {
    case CLOKK_WAIT: return Op(VD<CLOKK_WAIT>);
    case CLOKK_ALLOC_CHANNEL: return Op(B0<CLOKK_ALLOC_CHANNEL>);
    case CLOKK_SET_CHANNEL_USER: return Op(VBT<CLOKK_SET_CHANNEL_USER>);
    case CLOKK_SET_DURATION: return Op(VBD<CLOKK_SET_DURATION>);
    case CLOKK_RESET_CHANNEL: return Op(VB<CLOKK_RESET_CHANNEL>);
    case CLOKK_START_CHANNEL: return Op(VB<CLOKK_START_CHANNEL>);
    case CLOKK_ELAPSED: return Op(DB<CLOKK_ELAPSED>);
  }
#elif KAVRO_TEST_MODULE == 4
  switch (ordinal) {
    case HERZA_FIRST_INPUT: return Op(B0<HERZA_FIRST_INPUT>);
    case HERZA_LAST_INPUT: return Op(B0<HERZA_LAST_INPUT>);
    case HERZA_FIRST_RANGE: return Op(B0<HERZA_FIRST_RANGE>);
    case HERZA_LAST_RANGE: return Op(B0<HERZA_LAST_RANGE>);
    case HERZA_SELECT_INPUT: return Op(VB<HERZA_SELECT_INPUT>);
    case HERZA_SELECT_RANGE: return Op(VB<HERZA_SELECT_RANGE>);
    case HERZA_START_MEASUREMENT: return Op(V0<HERZA_START_MEASUREMENT>);
    case HERZA_IS_DONE: return Op(B0<HERZA_IS_DONE>);
    case HERZA_FREQUENCY: return Op(D0<HERZA_FREQUENCY>);
  }
#endif
  return nullptr;
}

}  // namespace

#ifndef KAVRO_TEST_NO_ENTRY
KAVRO_EXPORT kavro_op kavro_operation(uint16_t ordinal) {
#ifdef KAVRO_TEST_OMIT
  if (ordinal == KAVRO_TEST_OMIT) return nullptr;
#endif
  return Lookup(ordinal);
}
#else
// Exports something, but not the entry point.
KAVRO_EXPORT kavro_op kavro_not_an_operation(uint16_t ordinal) { return Lookup(ordinal); }
#endif
