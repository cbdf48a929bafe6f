import com.korvex.sensor.Calibrate;
import java.util.Arrays;

/**
 * Loads the calibration class (and with it libjcal), then calls the named
 * methods in order, printing "load ok" and one "<method> <result>" line per
 * call. A library the VM refuses prints "load refused" and exits with 3.
 */
public final class CalibrateProbe {
    private CalibrateProbe() {}

    public static void main(String[] args) throws ClassNotFoundException {
        try {
            Class.forName("com.korvex.sensor.Calibrate");
        } catch (UnsatisfiedLinkError e) {
            System.out.println("load refused");
            System.err.println(e);
            System.exit(3);
        }
        System.out.println("load ok");
        for (String method : args) {
            System.out.println(method + " " + call(method));
        }
    }

    private static String call(String method) {
        switch (method) {
            case "Prox3cmCalibrate": return String.valueOf(Calibrate.Prox3cmCalibrate());
            case "ProxUncoverCalibrate": return String.valueOf(Calibrate.ProxUncoverCalibrate());
            case "SarCali": return String.valueOf(Calibrate.SarCali());
            case "AccCali": return String.valueOf(Calibrate.AccCali());
            case "GYsorCali": return String.valueOf(Calibrate.GYsorCali());
            case "MsorCali": return String.valueOf(Calibrate.MsorCali());
            case "LightCali": return String.valueOf(Calibrate.LightCali());
            case "GetLightConfig": return String.valueOf(Calibrate.GetLightConfig());
            case "GetCrosstalk": return String.valueOf(Calibrate.GetCrosstalk());
            case "GetACCCrosstalk": return Arrays.toString(Calibrate.GetACCCrosstalk());
            case "GetGyroscopeConfig": return Arrays.toString(Calibrate.GetGyroscopeConfig());
            default: throw new IllegalArgumentException("no method " + method);
        }
    }
}
