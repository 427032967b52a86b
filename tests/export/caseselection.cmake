tarv_test(tst_exportcaseselection SOURCES tst_exportcaseselection.cpp exporttestsupport.cpp exporttestsupport.h
          LIBS tarv_export)
