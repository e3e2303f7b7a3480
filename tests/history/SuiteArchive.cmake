# SPDX-License-Identifier: GPL-3.0-or-later
# The archive the History window's cases start from, made once per build of
# the simulator and orvex-archive (each case works on a copy): four
# satellites for an hour from 2026-03-02T08:00:00, a frame every 10 s each;
# then B and D again for half an hour from 11:00:00, every 5 s; all received
# by station S1.
#   cmake -DSIMULATOR=orvex-sim -DARCHIVER=orvex-archive -DARCHIVE=FILE -P SuiteArchive.cmake
get_filename_component(folder "${ARCHIVE}" DIRECTORY)
set(work "${ARCHIVE}.making")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(
  COMMAND "${SIMULATOR}" --seed 21 --duration 1h --cadence 10 --sats ABCD --start 2026-03-02T08:00:00
          -o "${work}/pass1.kss"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
execute_process(
  COMMAND "${SIMULATOR}" --seed 22 --duration 30m --cadence 5 --sats BD --start 2026-03-02T11:00:00
          -o "${work}/pass2.kss"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
execute_process(
  COMMAND "${ARCHIVER}" --archive "${work}/archive.sqlite" import --station S1 "${work}/pass1.kss"
          "${work}/pass2.kss"
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
file(RENAME "${work}/archive.sqlite" "${ARCHIVE}")
file(REMOVE_RECURSE "${work}")
