// Stands in for Qt Widgets's first header in the build of core/server, whose
// code must not draw windows: any Qt Widgets header included there ends here.
#error "core/server links no Qt Widgets: move the code that needs it to core/"
