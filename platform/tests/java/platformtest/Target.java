package platformtest;

// The class the test library registers its native method on.
public class Target {
    public static native int add(int a, int b);
}
