# Start-up, single instance, navigation, settings hub and About dialog.
tarv_test(tst_startup SOURCES tst_startup.cpp LIBS tarv_core)
tarv_test(tst_connexionhub SOURCES tst_connexionhub.cpp LIBS tarv_core)

# Starts the real program twice; needs the built binary.
tarv_test(tst_singleinstance SOURCES tst_singleinstance.cpp LIBS tarv_core)
target_compile_definitions(tst_singleinstance PRIVATE TARV_BINARY="$<TARGET_FILE:tarv>")
add_dependencies(tst_singleinstance tarv)
