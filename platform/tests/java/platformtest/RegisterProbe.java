package platformtest;

// Loads the registration test library (whose JNI_OnLoad registers natives on
// Target) and calls the native method, printing what happened.
public class RegisterProbe {
    public static void main(String[] args) {
        try {
            System.loadLibrary("runtime_probe_jni");
            System.out.println("load ok");
        } catch (UnsatisfiedLinkError e) {
            System.out.println("load refused");
        }
        try {
            System.out.println("add " + Target.add(2, 40));
        } catch (UnsatisfiedLinkError e) {
            System.out.println("add unlinked");
        }
    }
}
