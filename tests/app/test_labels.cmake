# Read by CTest after the discovered app tests are defined (the lists come from gtest_discover_tests).
foreach(name IN LISTS app_core_threaded_tests)
    # A broken cancel would leave a test waiting on the engine double: fail it instead of stalling CI.
    set_tests_properties("${name}" PROPERTIES LABELS "app;core;tsan" TIMEOUT 120)
endforeach()
foreach(name IN LISTS app_core_other_tests)
    set_tests_properties("${name}" PROPERTIES LABELS "app;core")
endforeach()
foreach(name IN LISTS app_gui_tests)
    set_tests_properties("${name}" PROPERTIES LABELS "app;gui")
endforeach()
