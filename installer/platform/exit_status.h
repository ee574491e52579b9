// The exit statuses of a run: the program's own ends (0, 1) and those of the host side, each
// distinct so that a script driving a headless run can tell them apart.
#pragma once

namespace qv::platform {

constexpr int exit_normal = 0;
constexpr int exit_fatal_stop = 1;       // a fatal stop; also the enlarge notice left with Esc
constexpr int exit_bad_setting = 2;      // a host setting refused before the program starts
constexpr int exit_script_exhausted = 3; // headless: the key script used up at a key wait
constexpr int exit_headless_stalled = 4; // headless: no key taken and no tick for too long
constexpr int exit_output_failed = 5;    // a screen dump or a trace line could not be written

} // namespace qv::platform
