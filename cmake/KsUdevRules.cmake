# Writes the udev rule of the model table: cmake -DMODEL_TABLE=<conf>
# -DOUTPUT=<rules> -P KsUdevRules.cmake. Every vendor/product pair of the
# table is marked as a scanner the way SANE's own rules mark theirs
# (libsane_matched, which the system's rules turn into access for the user
# at the seat), and tagged uaccess directly for systems whose rules do not.
cmake_policy(VERSION 3.25)
if(NOT MODEL_TABLE OR NOT OUTPUT)
  message(FATAL_ERROR "MODEL_TABLE and OUTPUT are required")
endif()
file(STRINGS ${MODEL_TABLE} lines)
set(body "")
set(seen "")
foreach(line IN LISTS lines)
  # "model code" VID PID "device type" "display name"
  if(NOT line MATCHES "^\"([^\"]+)\"[ \t]+([0-9A-Fa-f]+)[ \t]+([0-9A-Fa-f]+)")
    continue()
  endif()
  set(model ${CMAKE_MATCH_1})
  string(TOLOWER ${CMAKE_MATCH_2} vid)
  string(TOLOWER ${CMAKE_MATCH_3} pid)
  foreach(var vid pid)
    string(LENGTH ${${var}} len)
    if(len GREATER 4)
      message(FATAL_ERROR "${MODEL_TABLE}: identifier ${${var}} of ${model} is longer than four digits")
    endif()
    while(len LESS 4)
      set(${var} "0${${var}}")
      math(EXPR len "${len} + 1")
    endwhile()
  endforeach()
  if("${vid}:${pid}" IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${vid}:${pid}")
  string(APPEND body "# ${model}\n")
  string(APPEND body "ATTR{idVendor}==\"${vid}\", ATTR{idProduct}==\"${pid}\", ENV{libsane_matched}=\"yes\", TAG+=\"uaccess\"\n")
endforeach()
if(NOT seen)
  message(FATAL_ERROR "${MODEL_TABLE} names no scanner")
endif()
file(WRITE ${OUTPUT}.tmp
"# udev rule of the kestova_ds SANE backend, generated from
# DeviceList_kestova_ds.conf: the logged-in user gets access to these
# scanners' USB devices.
ACTION==\"remove\", GOTO=\"kestova_ds_rules_end\"
SUBSYSTEM!=\"usb\", GOTO=\"kestova_ds_rules_end\"
ENV{DEVTYPE}!=\"usb_device\", GOTO=\"kestova_ds_rules_end\"

${body}
LABEL=\"kestova_ds_rules_end\"
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
