# Backup and restore with the real PostgreSQL programs.
tarv_test(tst_backupengine SOURCES tst_backupengine.cpp LIBS tarv_backup SYSTEM_DB)
