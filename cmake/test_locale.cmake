# The decimal-comma locale (hr_HR.UTF-8) that the number tests run in beside "C",
# and that scripts/test.sh runs every suite in once more: the system's own when it
# has one, otherwise one made with localedef into build/locale.
set(KORVALT_TEST_LOCALE_DIR "")
# Windows has its own Croatian locale (platform/testing/locale.cpp); none is made.
if(WIN32)
  return()
endif()
execute_process(COMMAND locale -a OUTPUT_VARIABLE korvalt_locales ERROR_QUIET)
string(TOLOWER "${korvalt_locales}" korvalt_locales)
if(NOT korvalt_locales MATCHES "hr_hr\\.utf-?8")
  set(KORVALT_TEST_LOCALE_DIR "${CMAKE_BINARY_DIR}/locale")
  if(NOT EXISTS "${KORVALT_TEST_LOCALE_DIR}/hr_HR.UTF-8/LC_NUMERIC")
    find_program(KORVALT_LOCALEDEF localedef)
    if(KORVALT_LOCALEDEF)
      file(MAKE_DIRECTORY "${KORVALT_TEST_LOCALE_DIR}")
      # localedef may warn and exit non-zero over the locale source's fine points; the files decide.
      execute_process(COMMAND ${KORVALT_LOCALEDEF} -i hr_HR -f UTF-8 "${KORVALT_TEST_LOCALE_DIR}/hr_HR.UTF-8"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(NOT EXISTS "${KORVALT_TEST_LOCALE_DIR}/hr_HR.UTF-8/LC_NUMERIC")
      message(WARNING "No hr_HR.UTF-8 locale (localedef or Debian's locales package missing): "
                      "the number tests run in the C locale only")
    endif()
  endif()
endif()
