# The Qt side of the app module: the main window and the program.
add_library(norva_ffmain STATIC
  FFMain.cpp
  ${CMAKE_SOURCE_DIR}/forms/FFMain.ui)
set_target_properties(norva_ffmain PROPERTIES
  AUTOMOC ON
  AUTOUIC ON
  AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/forms)
target_include_directories(norva_ffmain PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(norva_ffmain PUBLIC norva_app norva_qtui norva_qtreport norva_settings Qt6::Widgets)

add_executable(NorvaExportTools NorvaExportTools.cpp)
target_link_libraries(NorvaExportTools PRIVATE norva_ffmain)
