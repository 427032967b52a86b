# The connector peer, certificates and card documents of the card tests,
# compiled once for all of them.
add_library(tarv_cardtestsupport STATIC cardtestsupport.cpp cardtestsupport.h)
target_link_libraries(tarv_cardtestsupport PUBLIC tarv_testsupport tarv_card)
