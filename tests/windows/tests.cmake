# The tests of the Windows backends, beside the portable tests of
# tests/CMakeLists.txt; run under Wine by scripts/windows/test.sh
# (CMAKE_CROSSCOMPILING_EMULATOR). Included from tests/CMakeLists.txt, so
# paths are relative to tests/.

# A packet.dll of our own over an in-memory wire with simulated cards, in a
# folder of its own so that no other test loads it by accident; the packet
# driver and the raw worker use it through LoadLibrary.
add_library(netkite_testpacketdll SHARED windows/testpacketdll.cpp cardrecord.h)
set_target_properties(netkite_testpacketdll PROPERTIES
    OUTPUT_NAME packet PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/testdriver)
target_include_directories(netkite_testpacketdll PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(netkite_testpacketdll PRIVATE netkite_raw netkite_platform_memory)
netkite_target_defaults(netkite_testpacketdll)
netkite_add_qtest(tst_dllpacketdriver
    SOURCES windows/tst_dllpacketdriver.cpp
    LIBS netkite_raw netkite_platform_memory
    LABELS threaded)
add_dependencies(tst_dllpacketdriver netkite_testpacketdll)

# Registry, service manager and adapter list of the system (Wine's, in a
# throwaway prefix), and the driver service installed through them.
netkite_add_qtest(tst_windowsplatform
    SOURCES windows/tst_windowsplatform.cpp
    LIBS netkite_raw)
target_link_libraries(tst_windowsplatform PRIVATE advapi32)
