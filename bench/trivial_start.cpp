// The floor of a whole quorlmap run: a program that only starts and exits,
// compiled and linked as quorlmap is.
int main()
{
    return 0;
}
