tarv_test(tst_schema SOURCES tst_schema.cpp LIBS tarv_core)
