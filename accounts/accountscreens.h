#pragma once

// Registers the sign-in, registration and password recovery screens with the
// screen factory.
void registerAccountScreens();
