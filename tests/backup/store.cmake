# Backup settings store in the local settings file.
tarv_test(tst_backupstore SOURCES tst_backupstore.cpp LIBS tarv_backup)
