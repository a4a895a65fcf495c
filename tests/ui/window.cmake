# The main window against its designed controls, and its two small widgets.
ds_add_test(test_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_window.cpp LIBS ds_ui)
