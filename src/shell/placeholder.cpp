// Placeholder; the window shell lands here.
