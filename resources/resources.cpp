// The resources of this library are registered by the objects that
// qt_add_resources adds to it; this unit only gives the library a body.
namespace netkite_resources {
int anchor = 0;
}
