# Start-up, single instance, navigation, settings hub and About dialog. A
# start sets up qs_revuv_system on the server it reaches, hence SYSTEM_DB.
tarv_test(tst_startup SOURCES tst_startup.cpp LIBS tarv_core SYSTEM_DB)
tarv_test(tst_connexionhub SOURCES tst_connexionhub.cpp LIBS tarv_core)

# Starts the real program twice; needs the built binary.
tarv_test(tst_singleinstance SOURCES tst_singleinstance.cpp LIBS tarv_core SYSTEM_DB)
target_compile_definitions(tst_singleinstance PRIVATE TARV_BINARY="$<TARGET_FILE:tarv>")
add_dependencies(tst_singleinstance tarv)

# Set-up of the system database on a server.
tarv_test(tst_systemdatabase SOURCES tst_systemdatabase.cpp LIBS tarv_core SYSTEM_DB)
