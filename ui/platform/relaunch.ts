/** Restarts the application through the host's process service (after an update is installed). */
export async function relaunch(): Promise<void> {
  try {
    const { relaunch: restart } = await import("./plugins/process");
    await restart();
  } catch (error) {
    console.error("[relaunch] the application could not be restarted", error);
    throw error;
  }
}
