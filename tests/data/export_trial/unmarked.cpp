// A library with one export no header marks, for the check of libvelmo.so's exports to refuse.
namespace velmo {

__attribute__((visibility("default"))) int UnmarkedTrialFunction() {
  return 1;
}

}  // namespace velmo
