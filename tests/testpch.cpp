// Carries the precompiled Qt headers that every test reuses (tests/CMakeLists.txt).
int main()
{
    return 0;
}
