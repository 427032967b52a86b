tarv_test(tst_patientmodel SOURCES tst_patientmodel.cpp LIBS tarv_patients)
