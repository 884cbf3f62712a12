# Fails when the loopback guard's log holds anything: some test process (perhaps a child
# whose crash its test took in its stride) tried to reach past loopback.
if(EXISTS "${LOG}")
    file(READ "${LOG}" attempts)
    if(NOT attempts STREQUAL "")
        message(FATAL_ERROR "Tests tried to reach past loopback:\n${attempts}")
    endif()
endif()
message(STATUS "No test reached past loopback.")
