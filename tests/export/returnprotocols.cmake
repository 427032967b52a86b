tarv_test(tst_returnprotocols SOURCES tst_returnprotocols.cpp exporttestsupport.cpp exporttestsupport.h
          LIBS tarv_export)
