# Builds the .deb, checks it with lintian and desktop-file-validate, unpacks it into a
# scratch root and runs the tool from there.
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

execute_process(COMMAND dpkg-deb -f "${debs}" Recommends OUTPUT_VARIABLE recommends
    COMMAND_ERROR_IS_FATAL ANY)
foreach(plugin libproxy1-plugin-gsettings libproxy1-plugin-kconfig)
    if(NOT recommends MATCHES "${plugin}")
        message(FATAL_ERROR "Recommends lacks ${plugin}: ${recommends}")
    endif()
endforeach()

foreach(tool lintian desktop-file-validate)
    find_program(${tool}_path ${tool})
    if(NOT ${tool}_path)
        message(FATAL_ERROR "${tool} is missing; scripts/test.sh installs it")
    endif()
endforeach()
# Every error and warning counts; lintian's informational tags do not.
execute_process(COMMAND ${lintian_path} --fail-on error,warning "${debs}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian finds fault with the package:\n${out}")
endif()

execute_process(COMMAND dpkg-deb -x "${debs}" "${WORK_DIR}/root" COMMAND_ERROR_IS_FATAL ANY)
foreach(path usr/bin/vantrel usr/share/applications/vantrel.desktop
        usr/share/icons/hicolor/scalable/apps/vantrel.svg usr/share/man/man1/vantrel.1.gz
        usr/share/man/ja/man1/vantrel.1.gz
        usr/share/doc/vantrel/copyright usr/share/doc/vantrel/changelog.gz)
    if(NOT EXISTS "${WORK_DIR}/root/${path}")
        message(FATAL_ERROR "package lacks ${path}")
    endif()
endforeach()
file(GLOB module "${WORK_DIR}/root/usr/lib/*/vantrel/vantrel_window*")
if(NOT module)
    message(FATAL_ERROR "package lacks the window module")
endif()
# desktop-file-validate exits 0 on hints; any remark at all counts here.
execute_process(COMMAND ${desktop-file-validate_path}
    "${WORK_DIR}/root/usr/share/applications/vantrel.desktop"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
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
