# The live chart widget (ui/TChart).
ds_add_test(test_chart SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_chart.cpp LIBS ds_ui)
