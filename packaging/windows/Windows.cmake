# One folder that runs on a Windows with nothing else installed: the launchers and the
# window module, the Qt, libcurl and MinGW runtime DLLs they load, Qt's Windows plugins and
# Japanese translations. Packed as a zip and as an NSIS installer.
install(TARGETS vantrel vantrel_console RUNTIME DESTINATION .)
install(TARGETS vantrel_window LIBRARY DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
# The plugins sit beside the executables, as Qt's own deployment tool puts them.
install(FILES windows/qt.conf DESTINATION .)
# Qt's translations are data, the same on every system: Debian's own serve.
find_file(VANTREL_QTBASE_JA qtbase_ja.qm PATHS /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${VANTREL_QTBASE_JA} DESTINATION translations)

# The DLLs the executables and plugins load, found the way Windows would, from the Qt,
# libcurl and compiler folders. Qt 6.4 has no windeployqt on a Linux host.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(compiler_dll_dir "${runtime_dll}" DIRECTORY)
set(dll_dirs "$<TARGET_FILE_DIR:Qt6::Core>" "${compiler_dll_dir}")
foreach(dir IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND dll_dirs "${dir}/bin" "${dir}/lib")
endforeach()
if(TARGET CURL::libcurl)
    list(APPEND dll_dirs "$<TARGET_FILE_DIR:CURL::libcurl>")
endif()
install(CODE "
    set(VANTREL_DLL_DIRS \"${dll_dirs}\")
    set(VANTREL_OBJDUMP \"${CMAKE_OBJDUMP}\")
    set(VANTREL_STRIP \"${CMAKE_STRIP}\")
")
install(SCRIPT windows/CopyDlls.cmake)

set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Checks the network path to an HTTP API server")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vantrel)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64") # a 64-bit program
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_EXECUTABLES vantrel Vantrel)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME vantrel.exe)
set(CPACK_NSIS_DISPLAY_NAME Vantrel)
set(CPACK_NSIS_PACKAGE_NAME Vantrel)
set(CPACK_NSIS_MUI_ICON ${CMAKE_CURRENT_SOURCE_DIR}/vantrel.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_CURRENT_SOURCE_DIR}/vantrel.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# Our copy of CMake's NSIS template: a Unicode installer in Japanese.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
include(CPack)
