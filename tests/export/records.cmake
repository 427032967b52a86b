tarv_test(tst_exportrecords SOURCES tst_exportrecords.cpp exporttestsupport.cpp exporttestsupport.h
          LIBS tarv_export)
