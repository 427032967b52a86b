# Settings dialog, schedule, automatic backup at closing and the backup page.
tarv_test(tst_backupscreens SOURCES tst_backupscreens.cpp LIBS tarv_backup SYSTEM_DB)
