# Debian packages (`cmake --build <build> --target package`): the driver
# package with the backend, its drivers and helper libraries, the
# configuration, the udev rule and the manual page, and a package of its own
# for the emulated scanners. Both are system installs: the install script
# sees the prefix of the system's libsane (KsInstallLayout.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestova-ds)
set(CPACK_PACKAGE_VENDOR "kestova_ds")
set(CPACK_PACKAGE_CONTACT "kestova_ds maintainers <kestova-ds@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's synopsis is the first line of its component description:
# a package-wide summary would be put before both.
# Absolute destinations (/etc/sane.d, the udev folder) need a staging root.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${KS_SYSTEM_SANE_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${KS_SYSTEM_SANE_PREFIX})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL driver emulator)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# Linked libraries (libusb-1.0-0, liblcms2-2, Leptonica, the C++ runtime)
# come from dpkg-shlibdeps; what is loaded at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  # Packages of the target's architecture, not the build machine's
  # (dpkg --print-architecture).
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    message(WARNING "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: packages get the build machine's")
  endif()
  # dpkg-shlibdeps looks for the linked libraries in the sysroot and for
  # the packages that hold them in the sysroot's package database
  # (tools/arm64-sysroot writes one), with the target's objdump.
  if(CMAKE_SYSROOT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        ${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE} ${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
    set(ks_cpack_env ${CMAKE_BINARY_DIR}/packaging/cross-environment.cmake)
    file(WRITE ${ks_cpack_env}.tmp
         "set(ENV{DEB_HOST_ARCH} \"${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}\")\n"
         "set(ENV{DEB_HOST_MULTIARCH} \"${CMAKE_LIBRARY_ARCHITECTURE}\")\n"
         "set(ENV{DEB_HOST_GNU_TYPE} \"${CMAKE_LIBRARY_ARCHITECTURE}\")\n")
    if(EXISTS ${CMAKE_SYSROOT}/var/lib/dpkg/status)
      file(APPEND ${ks_cpack_env}.tmp "set(ENV{DPKG_ADMINDIR} \"${CMAKE_SYSROOT}/var/lib/dpkg\")\n")
    else()
      message(WARNING "${CMAKE_SYSROOT} has no package database: dpkg-shlibdeps will not find the packages of its libraries")
    endif()
    file(COPY_FILE ${ks_cpack_env}.tmp ${ks_cpack_env} ONLY_IF_DIFFERENT)
    set(CPACK_PROJECT_CONFIG_FILE ${ks_cpack_env})
  endif()
endif()

set(CPACK_DEBIAN_DRIVER_PACKAGE_NAME libsane-kestova-ds)
set(CPACK_COMPONENT_DRIVER_DESCRIPTION
    "SANE backend kestova_ds for the ZOD50 and KG20 scanners\nThe backend libsane-kestova_ds, the low-level drivers of the ZOD50\ndocument scanners and the KG20 multifunction scanner, the image and colour\nlibraries, the model table, the udev rule and the manual page sane-kestova_ds(5).")
set(CPACK_DEBIAN_DRIVER_PACKAGE_DEPENDS "libsane1 | libsane, libjpeg62-turbo")
pkg_check_modules(KS_PKG_LEPT QUIET lept)
if(KS_PKG_LEPT_FOUND)
  # Debian 12 ships Leptonica 1.82 as liblept5.
  set(CPACK_DEBIAN_DRIVER_PACKAGE_DEPENDS "${CPACK_DEBIAN_DRIVER_PACKAGE_DEPENDS}, liblept5")
endif()
set(CPACK_DEBIAN_DRIVER_PACKAGE_RECOMMENDS "sane-utils")
# The configuration files are the administrator's: kept on upgrade and
# removal, removed on purge.
set(ks_conffiles ${CMAKE_BINARY_DIR}/packaging/driver/conffiles)
file(WRITE ${ks_conffiles}.tmp
     "${ks_system_conf_dir}/DeviceList_kestova_ds.conf\n${ks_system_conf_dir}/DriverInfo_kestova.conf\n${ks_system_conf_dir}/dll.d/${KS_BACKEND_NAME}\n")
file(COPY_FILE ${ks_conffiles}.tmp ${ks_conffiles} ONLY_IF_DIFFERENT)
set(CPACK_DEBIAN_DRIVER_PACKAGE_CONTROL_EXTRA ${ks_conffiles})

set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME kestova-scanner-sim)
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION
    "Emulated ZOD50 and KG20 scanners for trying SANE frontends\nkestova-scanner-sim runs a command against emulated ZOD50 and KG20\nscanners on emulated USB (umockdev) or on the network link, so that SANE\nfrontends can be tried without hardware; with the colour profiles of the\nemulated models.")
set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS "umockdev")
set(CPACK_DEBIAN_EMULATOR_PACKAGE_RECOMMENDS "libsane-kestova-ds, sane-utils")

include(CPack)
