// Stands in for Qt Gui's first header in the build of core/server, whose
// code must not draw windows: any Qt Gui header included there ends here.
#error "core/server links no Qt Gui: move the code that needs it to core/"
