# Builds the .deb, unpacks it into a scratch root and runs the tool from there.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -P check_package.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/root")
execute_process(COMMAND cpack -G DEB -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
    WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}")
endif()
file(GLOB debs "${WORK_DIR}/vantrel_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -f "${debs}" Depends OUTPUT_VARIABLE depends COMMAND_ERROR_IS_FATAL ANY)
foreach(needed libqt6widgets6 libcurl4 fonts-noto-cjk qt6-qpa-plugins)
    if(NOT depends MATCHES "${needed}")
        message(FATAL_ERROR "Depends lacks ${needed}: ${depends}")
    endif()
endforeach()

execute_process(COMMAND dpkg-deb -x "${debs}" "${WORK_DIR}/root" COMMAND_ERROR_IS_FATAL ANY)
foreach(path usr/bin/vantrel usr/share/applications/vantrel.desktop
        usr/share/icons/hicolor/scalable/apps/vantrel.svg)
    if(NOT EXISTS "${WORK_DIR}/root/${path}")
        message(FATAL_ERROR "package lacks ${path}")
    endif()
endforeach()
file(GLOB module "${WORK_DIR}/root/usr/lib*/vantrel/vantrel_window*")
if(NOT module)
    message(FATAL_ERROR "package lacks the window module")
endif()
file(READ "${WORK_DIR}/root/usr/share/applications/vantrel.desktop" desktop)
if(NOT desktop MATCHES "Name\\[ja\\]=")
    message(FATAL_ERROR "the desktop entry has no Japanese name")
endif()

execute_process(COMMAND "${WORK_DIR}/root/usr/bin/vantrel" --version
    OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^Vantrel [0-9]+\\.[0-9]+\\.[0-9]+")
    message(FATAL_ERROR "--version from the package answered ${rc}: ${version}")
endif()
message(STATUS "package ok: ${debs}")
