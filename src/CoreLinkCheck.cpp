// Linked with every object of the core library and Qt Core alone; the build
// fails when the core needs anything of Gui or Widgets.
int main()
{
    return 0;
}
