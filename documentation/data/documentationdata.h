#pragma once

// Hands the earlier areas what they need of the documentations: marking
// cases incomplete after a psychotherapist was deleted, and counting a
// patient's cases before the patient is deleted.
void registerDocumentationData();
