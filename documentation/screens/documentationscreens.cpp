/*
 * Stores a factory under the screen's page key, so the screen is not built until the factory is
 * called.
 */
#include "documentationscreens.h"

#include "documentationlayout.h"
#include "hooks.h"
#include "pageenum.h"

void registerDocumentationScreens()
{
    hooks().screens[PageEnum::DocumentationLayout] = [] { return new DocumentationLayout(); };
}
