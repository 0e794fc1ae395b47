// The setup library and install engine are built as one static library for the Setup program and the tests.
namespace qvsetup {
int library_anchor = 0;
}
