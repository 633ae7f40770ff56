// Keeps the library non-empty until it has sources.
