qx_add_test(test_venue_page
    SOURCES venue/test_venue_page.cpp
    LIBS qxpages qxsimulated qxtranslations)
