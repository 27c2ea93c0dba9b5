// A stand-in for the Forge installer jar, run by a real Java 17. It checks
// what it is given the way the real installer does (its arguments, its
// working folder, the launcher profile of the Minecraft root), writes down
// what it saw for the test, then plays the scenario named by the environment
// variable QUORVANE_FAKE_FORGE_SCENARIO:
//   success       writes the three files the launch needs
//   fail          prints a cause line and the closing sentence, exits 1
//   no-fmlloader  writes the version document and the universal jar only
//   flood         prints QUORVANE_FAKE_FORGE_FLOOD_BYTES bytes on each stream,
//                 alternating, then succeeds
//   exit3         exits by System.exit(3)
//   pause         writes "installer-started" in the root, waits for
//                 "installer-continue", then succeeds
// The version it installs comes from its own file name, as the real one
// carries it inside: forge-{mc}-{forge}-installer.jar.
// A variant of this jar may carry libraries under "maven/", laid out as in
// the Forge 47.4.0 version document; where the three files are written, each
// of them is written below the root's libraries too, moved to the installed
// version the way the version document is (so one whose profile must be
// launchable can have every library in place, written after the installer's
// own two jars).

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

public final class FakeForgeInstaller {
  private static final String FAILURE_SENTENCE = "There was an error during installation";

  public static void main(String[] args) throws Exception {
    String scenario = System.getenv().getOrDefault("QUORVANE_FAKE_FORGE_SCENARIO", "success");
    boolean stdinAtEnd = System.in.read() == -1;
    Path workingFolder = Paths.get(System.getProperty("user.dir")).toAbsolutePath();

    if (args.length != 2 || !args[0].equals("--installClient")) {
      System.err.println("Usage: --installClient <minecraft root>; received " + Arrays.toString(args));
      System.err.println(FAILURE_SENTENCE);
      System.exit(2);
    }
    Path root = Paths.get(args[1]).toAbsolutePath();
    List<String> seen = new ArrayList<>();
    seen.add("argumentCount=" + args.length);
    for (String argument : args) seen.add("argument=" + argument);
    seen.add("workingFolder=" + workingFolder);
    seen.add("stdinAtEnd=" + stdinAtEnd);
    Files.write(root.resolve("fake-installer-seen.txt"), seen, StandardCharsets.UTF_8);

    if (!Files.isRegularFile(root.resolve("launcher_profiles.json"))) {
      System.err.println("There is no minecraft launcher profile in \"" + root + "\", you need to run the launcher first!");
      System.err.println(FAILURE_SENTENCE);
      System.exit(1);
    }
    if (!workingFolder.equals(root)) {
      System.err.println("Working folder " + workingFolder + " is not the Minecraft root " + root);
      System.err.println(FAILURE_SENTENCE);
      System.exit(1);
    }

    String[] versions = ownVersions();
    String minecraft = versions[0];
    String forge = versions[1];
    System.out.println("Extracting json");
    System.out.println("Considering minecraft client jar");

    switch (scenario) {
      case "success":
        writeFiles(root, minecraft, forge, true);
        break;
      case "no-fmlloader":
        writeFiles(root, minecraft, forge, false);
        break;
      case "fail":
        System.out.println("Downloading libraries");
        System.err.println("  Failed to download net.minecraftforge:fmlcore:" + minecraft + "-" + forge);
        System.err.println(FAILURE_SENTENCE);
        System.exit(1);
        break;
      case "flood":
        flood(Long.parseLong(System.getenv().getOrDefault("QUORVANE_FAKE_FORGE_FLOOD_BYTES", "5000000")));
        writeFiles(root, minecraft, forge, true);
        break;
      case "exit3":
        System.err.println("Stopping on purpose");
        System.exit(3);
        break;
      case "pause":
        Files.write(root.resolve("installer-started"), new byte[0]);
        Path resume = root.resolve("installer-continue");
        for (int waited = 0; !Files.exists(resume); waited += 10) {
          if (waited > 60_000) System.exit(4);
          Thread.sleep(10);
        }
        writeFiles(root, minecraft, forge, true);
        break;
      default:
        System.err.println("Unknown scenario " + scenario);
        System.exit(5);
    }
    System.out.println("Successfully installed client into launcher.");
  }

  private static Path ownJar() throws Exception {
    return Paths.get(FakeForgeInstaller.class.getProtectionDomain().getCodeSource().getLocation().toURI());
  }

  // {mc, forge} from ".../forge-{mc}-{forge}-installer.jar".
  private static String[] ownVersions() throws Exception {
    Path jar = ownJar();
    String name = jar.getFileName().toString();
    String middle = name.substring("forge-".length(), name.length() - "-installer.jar".length());
    int dash = middle.indexOf('-');
    return new String[] {middle.substring(0, dash), middle.substring(dash + 1)};
  }

  // A text of the Forge 47.4.0 version (its document, a library path) moved to this version.
  private static String moveToVersion(String text, String minecraft, String forge) {
    return text.replace("1.20.1-forge-47.4.0", minecraft + "-forge-" + forge)
        .replace("1.20.1-47.4.0", minecraft + "-" + forge)
        .replace("\"47.4.0\"", "\"" + forge + "\"");
  }

  // The real Forge 47.4.0 version document with its ids moved to this version.
  private static String versionDocument(String minecraft, String forge) throws IOException {
    try (InputStream in = FakeForgeInstaller.class.getResourceAsStream("/version.json")) {
      return moveToVersion(new String(in.readAllBytes(), StandardCharsets.UTF_8), minecraft, forge);
    }
  }

  // The libraries this jar carries under "maven/", written below the root's libraries.
  private static void writeCarriedLibraries(Path root, String minecraft, String forge) throws Exception {
    Path libraries = root.resolve("libraries");
    try (JarFile jar = new JarFile(ownJar().toFile())) {
      for (JarEntry entry : java.util.Collections.list(jar.entries())) {
        if (entry.isDirectory() || !entry.getName().startsWith("maven/")) continue;
        Path target = libraries.resolve(moveToVersion(entry.getName().substring("maven/".length()), minecraft, forge))
            .normalize();
        if (!target.startsWith(libraries)) throw new IOException("Entry outside the libraries: " + entry.getName());
        Files.createDirectories(target.getParent());
        try (InputStream in = jar.getInputStream(entry)) {
          Files.write(target, in.readAllBytes());
        }
      }
    }
  }

  private static void writeFiles(Path root, String minecraft, String forge, boolean withLoader) throws Exception {
    String id = minecraft + "-forge-" + forge;
    String mf = minecraft + "-" + forge;
    Path version = root.resolve("versions").resolve(id).resolve(id + ".json");
    Files.createDirectories(version.getParent());
    Files.write(version, versionDocument(minecraft, forge).getBytes(StandardCharsets.UTF_8));
    Path forgeGroup = root.resolve("libraries").resolve("net").resolve("minecraftforge");
    Path universal = forgeGroup.resolve("forge").resolve(mf).resolve("forge-" + mf + "-universal.jar");
    Files.createDirectories(universal.getParent());
    Files.write(universal, "PK universal".getBytes(StandardCharsets.UTF_8));
    if (withLoader) {
      Path loader = forgeGroup.resolve("fmlloader").resolve(mf).resolve("fmlloader-" + mf + ".jar");
      Files.createDirectories(loader.getParent());
      Files.write(loader, "PK fmlloader".getBytes(StandardCharsets.UTF_8));
      writeCarriedLibraries(root, minecraft, forge);
    }
  }

  // Alternates pieces on the two streams, so a reader that drains one stream
  // to its end before the other would leave this process blocked on a full pipe.
  private static void flood(long bytesPerStream) throws IOException {
    FileOutputStream out = new FileOutputStream(FileDescriptor.out);
    FileOutputStream err = new FileOutputStream(FileDescriptor.err);
    byte[] begin = "BEGIN\n".getBytes(StandardCharsets.US_ASCII);
    byte[] end = "\nEND".getBytes(StandardCharsets.US_ASCII);
    byte[] piece = new byte[8192];
    Arrays.fill(piece, (byte) 'x');
    out.write(begin);
    err.write(begin);
    long left = bytesPerStream - begin.length - end.length;
    while (left > 0) {
      int n = (int) Math.min(piece.length, left);
      out.write(piece, 0, n);
      err.write(piece, 0, n);
      left -= n;
    }
    out.write(end);
    err.write(end);
  }
}
