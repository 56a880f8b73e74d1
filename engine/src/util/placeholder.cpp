// Keeps the engine library non-empty until its first real source lands.
namespace tessaly {
int enginePlaceholder() { return 0; }
} // namespace tessaly
