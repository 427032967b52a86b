tarv_test(tst_patientdata SOURCES tst_patientdata.cpp LIBS tarv_patients)
