# Where an install puts things.
#
# A system install (into the prefix of the system's libsane, /usr on Debian)
# puts the backend into the folder that libsane searches for backends (the
# libdir of pkg-config's sane-backends followed by /sane), its drivers and
# helper libraries into the folder named after the backend beside it, the
# configuration into /etc/sane.d and the udev rule into udev's rules folder.
# An install into any other prefix P gives the self-contained tree
# P/lib/sane, P/lib/sane/kestova_ds, P/etc/sane.d.
#
# The choice is made when the install runs, not when the build is
# configured, so `cmake --install build --prefix P` of any build gives P's
# layout. Install rules therefore name their folders through the variables
# below, which hold references to values set by the install script:
#   KS_SANE_LIBDIR   the backend's folder (relative to the prefix)
#   KS_DRIVER_DIR    the drivers' folder beside it (relative to the prefix)
# and the install script itself has KS_INSTALL_SYSTEM (TRUE for a system
# install).
# Configuration files and the udev rule go through ks_install_config() and
# ks_install_udev_rule(), since their folders can lie outside the prefix.

find_package(PkgConfig REQUIRED)
pkg_get_variable(KS_SYSTEM_SANE_PREFIX sane-backends prefix)
pkg_get_variable(KS_SYSTEM_SANE_LIBDIR sane-backends libdir)
if(NOT KS_SYSTEM_SANE_PREFIX OR NOT KS_SYSTEM_SANE_LIBDIR)
  set(KS_SYSTEM_SANE_PREFIX /usr)
  set(KS_SYSTEM_SANE_LIBDIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
pkg_get_variable(KS_SYSTEM_UDEVDIR udev udevdir)
if(NOT KS_SYSTEM_UDEVDIR)
  set(KS_SYSTEM_UDEVDIR /lib/udev)
endif()

# ks_strip_sysroot(<var>)
# In a cross build pkg-config puts the sysroot in front of every path it
# gives; on the target the path is the one without it.
function(ks_strip_sysroot var)
  if(CMAKE_SYSROOT AND "${${var}}" MATCHES "^${CMAKE_SYSROOT}(/.*)$")
    set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  endif()
endfunction()
foreach(v KS_SYSTEM_SANE_PREFIX KS_SYSTEM_SANE_LIBDIR KS_SYSTEM_UDEVDIR)
  ks_strip_sysroot(${v})
endforeach()

# With no prefix given, the install is a system install.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${KS_SYSTEM_SANE_PREFIX} CACHE PATH "Install prefix" FORCE)
endif()

# The system's backend folder relative to its prefix, as install rules want it.
set(ks_system_backend_dir ${KS_SYSTEM_SANE_LIBDIR}/sane)
string(LENGTH "${KS_SYSTEM_SANE_PREFIX}/" ks_prefix_len)
string(SUBSTRING "${ks_system_backend_dir}" 0 ${ks_prefix_len} ks_head)
if(ks_head STREQUAL "${KS_SYSTEM_SANE_PREFIX}/")
  string(SUBSTRING "${ks_system_backend_dir}" ${ks_prefix_len} -1 ks_system_backend_dir)
endif()

# The configuration folder of a system install follows the GNU rule: the
# prefix /usr keeps its configuration in /etc.
if(KS_SYSTEM_SANE_PREFIX STREQUAL "/usr" OR KS_SYSTEM_SANE_PREFIX STREQUAL "/")
  set(ks_system_conf_dir /etc/sane.d)
else()
  set(ks_system_conf_dir ${KS_SYSTEM_SANE_PREFIX}/etc/sane.d)
endif()

set(KS_BACKEND_INSTALL_DIR "" CACHE STRING
    "Backend folder, relative to the prefix (empty: chosen at install time)")
set(KS_CONFIG_INSTALL_DIR "" CACHE STRING
    "Absolute configuration folder (empty: chosen at install time)")

# Runs first in every component's install and sets the folders.
install(CODE "
  string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" ks_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(KS_INSTALL_SYSTEM FALSE)
  if(ks_prefix STREQUAL \"${KS_SYSTEM_SANE_PREFIX}\")
    set(KS_INSTALL_SYSTEM TRUE)
    set(KS_INSTALL_SANE_DIR \"${ks_system_backend_dir}\")
    set(KS_INSTALL_CONF_DIR \"${ks_system_conf_dir}\")
    set(KS_INSTALL_UDEV_DIR \"${KS_SYSTEM_UDEVDIR}/rules.d\")
  else()
    set(KS_INSTALL_SANE_DIR \"lib/sane\")
    set(KS_INSTALL_CONF_DIR \"\${ks_prefix}/etc/sane.d\")
    set(KS_INSTALL_UDEV_DIR \"\${ks_prefix}/lib/udev/rules.d\")
  endif()
  if(NOT \"${KS_BACKEND_INSTALL_DIR}\" STREQUAL \"\")
    set(KS_INSTALL_SANE_DIR \"${KS_BACKEND_INSTALL_DIR}\")
  endif()
  if(NOT \"${KS_CONFIG_INSTALL_DIR}\" STREQUAL \"\")
    set(KS_INSTALL_CONF_DIR \"${KS_CONFIG_INSTALL_DIR}\")
  endif()
" ALL_COMPONENTS)

set(KS_SANE_LIBDIR "\${KS_INSTALL_SANE_DIR}")
set(KS_DRIVER_DIR "\${KS_INSTALL_SANE_DIR}/${KS_BACKEND_NAME}")

# ks_install_config(FILES <file...> [SUBDIR <dir>] [COMPONENT <name>])
# Installs configuration files into the configuration folder (a subfolder of
# it with SUBDIR); recorded in install_manifest.txt like any other file.
function(ks_install_config)
  cmake_parse_arguments(C "" "SUBDIR;COMPONENT" "FILES" ${ARGN})
  ks_install_outside_prefix("\${KS_INSTALL_CONF_DIR}" "${C_SUBDIR}" "${C_COMPONENT}" ${C_FILES})
endfunction()

# ks_install_udev_rule(<file> [COMPONENT <name>])
function(ks_install_udev_rule file)
  cmake_parse_arguments(U "" "COMPONENT" "" ${ARGN})
  ks_install_outside_prefix("\${KS_INSTALL_UDEV_DIR}" "" "${U_COMPONENT}" ${file})
endfunction()

function(ks_install_outside_prefix base subdir component)
  if(NOT component)
    set(component ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
  endif()
  set(dest "${base}")
  if(subdir)
    string(APPEND dest "/${subdir}")
  endif()
  set(files "")
  foreach(f ${ARGN})
    string(APPEND files " \"${f}\"")
  endforeach()
  # file(INSTALL) adds DESTDIR and records each file in the manifest.
  install(CODE "file(INSTALL DESTINATION \"${dest}\" TYPE FILE FILES ${files})" COMPONENT ${component})
endfunction()
