// A test DLL linked with a section alignment below the page size (0x200), as
// some old or hand-made images are: the mapper must refuse it by name.
extern "C" __declspec(dllexport) int answer() { return 42; }
