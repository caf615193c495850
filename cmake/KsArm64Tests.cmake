# What the 64-bit Arm run (tools/test-arm64) adds to the unit tests: one scan
# per model and link end to end, and the output change detector (digests of
# pages recorded on x86-64, so the same bytes on both), picked from the
# end-to-end suites by name. Emulated, the whole end-to-end suite takes half
# an hour; these take a minute or two. Labelled arm64, defined only for
# aarch64 builds.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$" OR NOT KS_BUILD_TESTS)
  return()
endif()
# name, test binary, GoogleTest filter
set(ks_arm64_cases
  "arm64_zod50_usb_scan|backend_scan_e2e_test|ScanimageFeeder.DefaultOptionsCropEachSheetWhole"
  "arm64_zod50_netlink_scan|backend_scan_e2e_test|ScanimageNetwork.NetworkZOD50ScansOnePage"
  "arm64_kg20_usb_scan|backend_scan_e2e_test|ScanimageMultifunction.KG20ScansAGreyPage"
  "arm64_output_change_detector|backend_output_change_detector_e2e_test|*")
foreach(c ${ks_arm64_cases})
  string(REPLACE "|" ";" f "${c}")
  list(GET f 0 name)
  list(GET f 1 binary)
  list(GET f 2 filter)
  if(NOT TARGET ${binary})
    message(WARNING "${binary} is not built: the arm64 run goes without ${name}")
    continue()
  endif()
  ks_test_command(cmd ${binary} 900)
  add_test(NAME ${name} COMMAND ${cmd} --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES LABELS arm64 TIMEOUT 900 FIXTURES_REQUIRED installed_tree
                       ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${KS_FRONTEND_DIR}")
endforeach()

# Under emulation the vector tests also run with SVE vectors of 128 and 256
# bits (qemu's own default is 512), where Highway adds its fixed-width SVE
# targets: a kernel's every compiled form is compared with the plain loops
# at each width an Arm processor may have. A native run has the one width
# of its processor.
if(CMAKE_CROSSCOMPILING)
  set(ks_arm64_vector_tests image_vector_path_stages backend_byte_table_test imaging_base_test job_pipe_unit
                             jpeg_encoder_vector_path_test jpeg_decoder_vector_path_test)
  # vector bytes, the target Highway adds at that width
  foreach(width "16|SVE2_128" "32|SVE_256")
    string(REPLACE "|" ";" w "${width}")
    list(GET w 0 bytes)
    list(GET w 1 expected)
    math(EXPR bits "${bytes} * 8")
    foreach(binary ${ks_arm64_vector_tests})
      if(NOT TARGET ${binary})
        message(WARNING "${binary} is not built: the arm64 run goes without it at ${bits}-bit SVE")
        continue()
      endif()
      ks_test_command(cmd ${binary} 900)
      add_test(NAME arm64_sve${bits}_${binary} COMMAND ${cmd})
      set_tests_properties(arm64_sve${bits}_${binary} PROPERTIES LABELS arm64 TIMEOUT 900
                           ENVIRONMENT "QEMU_CPU=max,sve-default-vector-length=${bytes};KS_EXPECT_HWY_TARGET=${expected}")
    endforeach()
  endforeach()
endif()
