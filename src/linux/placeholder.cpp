// Placeholder; the desktop layer lands here.
